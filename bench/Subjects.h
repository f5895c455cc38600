#pragma once

// The benchmarks' subjects, one file each; bench.cpp runs them.
#include <QString>

// The store: statements, record sources, the first screen, against the sqlcipher shell.
void storeBench(const QString& file, int n);
// The windows: the start, the list, a header sort, a writer's wait.
void windowBench(const QString& dir, int n);
// The encrypted book's start and backup against the plain one's.
void encryptedBench(const QString& dir, int n);
// The list window's memory with all rows read (run in a child process of its own).
int memoryChild(const QString& dir);
// vCard and CSV out and in against the shell and cp.
void exchangeBench(int n);
int exportMemoryChild(const QString& path);
int importMemoryChild(int n);
