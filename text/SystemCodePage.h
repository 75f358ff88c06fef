#pragma once

#include "text/TextCodec.h"

#include <QLocale>

// The system's 8-bit code page. Linux has none, so it is chosen from the locale's language the
// way an 8-bit desktop system chooses its ANSI code page.
QString systemCodePageName(const QLocale& locale = QLocale::system());
TextCodec systemCodec(const QLocale& locale = QLocale::system());
