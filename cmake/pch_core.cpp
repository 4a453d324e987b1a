// Precompiled header carrier for engine libraries.
