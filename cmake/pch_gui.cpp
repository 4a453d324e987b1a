// Precompiled header carrier for window libraries.
