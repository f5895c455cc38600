#pragma once

// What the benchmarks of the store, the windows and the exchange share: generated books, the
// sqlcipher shell beside us, and one line a result.
#include <QRandomGenerator>
#include <QString>

class RecordSource;
struct Statement;

// Today: 200 readings and 36 keys, as the first benchmarks had them; Realistic: readings all but
// unique, keys with NULL, as a real book has them.
enum Shape { Today, Realistic };

QString randomWord(QRandomGenerator& rng, int syllables);
// A book of n generated records at path.
void make(const QString& path, int n, Shape shape = Today);
// Seconds the sqlcipher shell takes to run the statement on the file.
double shell(const QString& file, const QString& password, const QString& statement);
// One line of the results: ours, the reference, and their ratio.
void row(const char* what, int n, double ours, double ref, const char* refName = "sqlcipher");
RecordSource* source(const QString& file, const QString& pw, const Statement& s, bool readOnly = true);
// The rows of a first screen read, as the list shows them.
void firstScreen(RecordSource& s);
