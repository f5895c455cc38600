#include "legacy/MdbSource.h"

// libmdb's header needs glib's first.
#include <glib.h>
#include <mdbtools.h>

#include <QFile>
#include <cstdlib>
#include <vector>

namespace {

// A text or memo field longer than this is refused rather than cut short.
constexpr size_t kBindSize = 4u << 20;

} // namespace

struct MdbSource::Handle {
    MdbHandle* mdb = nullptr;
    ~Handle()
    {
        if (mdb)
            mdb_close(mdb);
    }
};

MdbSource::~MdbSource() = default;

std::unique_ptr<MdbSource> MdbSource::open(const QString& path, QString* error)
{
    // Jet 3 text is in the code page of the machine that wrote it: Japanese Windows, CP932.
    ::setenv("MDB_JET3_CHARSET", "CP932", 1);
    std::unique_ptr<MdbSource> s(new MdbSource);
    s->m_handle = std::make_unique<Handle>();
    s->m_handle->mdb = mdb_open(QFile::encodeName(path).constData(), MDB_NOFLAGS);
    if (!s->m_handle->mdb || !mdb_read_catalog(s->m_handle->mdb, MDB_TABLE)) {
        *error = QStringLiteral("not a Jet database libmdb can read");
        return nullptr;
    }
    mdb_set_bind_size(s->m_handle->mdb, kBindSize);
    return s;
}

QStringList MdbSource::tables() const
{
    QStringList names;
    MdbHandle* mdb = m_handle->mdb;
    for (unsigned i = 0; i < mdb->num_catalog; ++i) {
        auto* entry = static_cast<MdbCatalogEntry*>(g_ptr_array_index(mdb->catalog, i));
        if (entry->object_type == MDB_TABLE && !mdb_is_system_table(entry))
            names << QString::fromUtf8(entry->object_name);
    }
    return names;
}

bool MdbSource::read(const QString& table, QStringList* columns, QList<Row>* rows, QString* error) const
{
    MdbHandle* mdb = m_handle->mdb;
    const QByteArray name = table.toUtf8();
    MdbTableDef* t = mdb_read_table_by_name(mdb, const_cast<gchar*>(name.constData()), MDB_TABLE);
    if (!t) {
        *error = QStringLiteral("no table %1").arg(table);
        return false;
    }
    mdb_read_columns(t);
    mdb_rewind_table(t);
    const unsigned n = t->num_cols;
    std::vector<std::vector<char>> buffers(n, std::vector<char>(kBindSize + 1));
    std::vector<int> lengths(n);
    columns->clear();
    for (unsigned c = 0; c < n; ++c) {
        auto* col = static_cast<MdbColumn*>(g_ptr_array_index(t->columns, c));
        *columns << QString::fromUtf8(col->name);
        mdb_bind_column(t, int(c + 1), buffers[c].data(), &lengths[c]);
    }
    bool ok = true;
    while (ok && mdb_fetch_row(t)) {
        // A bound value does not tell NULL from empty text; the row just read does.
        std::vector<bool> null(n, false);
        int start = 0;
        size_t size = 0;
        MdbField fields[256];
        if (n <= 256 && mdb_find_row(mdb, int(t->cur_row) - 1, &start, &size) == 0) {
            const int cracked = mdb_crack_row(t, start, size, fields);
            for (int f = 0; f < cracked; ++f)
                if (fields[f].colnum >= 0 && unsigned(fields[f].colnum) < n)
                    null[fields[f].colnum] = fields[f].is_null;
        }
        Row row;
        for (unsigned c = 0; c < n; ++c) {
            if (size_t(lengths[c]) >= kBindSize) {
                *error = QStringLiteral("a value in %1 is longer than %2 bytes").arg(table).arg(kBindSize);
                ok = false;
            }
            row << Value{null[c] ? QString() : QString::fromUtf8(buffers[c].data()), bool(null[c])};
        }
        rows->append(row);
    }
    mdb_free_tabledef(t);
    return ok;
}
