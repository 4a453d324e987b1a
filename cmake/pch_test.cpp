// Precompiled header carrier for test executables.
