// Loader image tests: filled in by the loader work.
