// Stands in for a client library too old to have the entry points the program needs.
extern "C" int isc_attach_database_stub() {
    return 0;
}
