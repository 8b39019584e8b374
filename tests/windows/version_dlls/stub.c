/* Code of the DLLs built for the version-resource tests: they are read, never run. */
int VersionFixtureMarker(void) { return 1; }
