#pragma once

#include "cli/Command.h"
#include "exchange/ReadResult.h"

#include <memory>

class PostalData;
class QFile;
class QIODevice;

// nurabe import [--dry-run] FILE: addresses in from vCard or CSV, added in one transaction.
class ImportCommand : public Command {
public:
    QString name() const override { return QStringLiteral("import"); }
    QString description() const override
    {
        return QStringLiteral("vCard または CSV のファイルから住所を取り込みます。");
    }
    int run(const QStringList& args, Io& io) override;

private:
    struct Options;
    struct Tally;
    // The file named (or standard input) open for reading, in *in; false with *exit set.
    bool opened(const QCommandLineParser& parser, const Options& o, Io& io, QFile* f, QIODevice** in, int* exit) const;
    // Japan Post's data where --fill-postal asks for it; false when it is asked and not there.
    bool postalFor(const QCommandLineParser& parser, const Options& o, Io& io, std::unique_ptr<PostalData>* postal,
                   int* exit) const;
    // What the reading found; false when nothing can be taken from the file.
    bool said(const ReadResult& r, const Tally& t, bool filling, Io& io) const;
};
