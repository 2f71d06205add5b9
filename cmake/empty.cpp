// Keeps the platform library non-empty before a backend has sources.
