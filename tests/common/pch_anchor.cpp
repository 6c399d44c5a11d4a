// The core tests' precompiled header is built with this unit; it has nothing else to compile.
