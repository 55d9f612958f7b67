// Keeps the test kit a library even before it holds anything.
