#pragma once

#include "cli/Io.h"
#include "store/Database.h"

#include <QCommandLineParser>
#include <memory>

// The address book a subcommand works on: --book PATH, or the application folder's NDATA.mdb
// beside the tool; its password asked on the terminal (or read from --password-fd) when it has
// one. The book is held as the windows hold it, shared.
class BookArgs {
public:
    void addTo(QCommandLineParser& parser);
    // Opens the book, saying why on Io's err when it cannot; the exit code in *exit.
    std::shared_ptr<Database> open(const QCommandLineParser& parser, Io& io, const QString& command, int* exit);
    QString path() const { return m_path; }
    QString password() const { return m_password; }

private:
    // The book this copy of the programs uses when none is named: beside them, or the user's
    // folder where they were installed from the package.
    static QString defaultBook();
    QCommandLineOption m_book{QStringLiteral("book"),
                              QStringLiteral("住所録のファイル（省略時は %1）。").arg(defaultBook()),
                              QStringLiteral("PATH")};
    QCommandLineOption m_fd{QStringLiteral("password-fd"),
                            QStringLiteral("住所録のパスワードを端末でなく、このファイル記述子から読みます。"),
                            QStringLiteral("N")};
    QString m_path;
    QString m_password;
};
