#include "app/Startup.h"
#include "app/dm_main.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    return runLumbra(application, StartupEnvironment::standard());
}
