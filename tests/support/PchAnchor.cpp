// The target that compiles the tests' precompiled headers; it runs no test of its own.
