#include "legacy/MdbSource.h"

// libmdb's header needs glib's first.
#include <glib.h>
#include <mdbtools.h>

#include <QFile>
#include <cstdlib>
#include <cstring>

namespace {

// A text or memo field longer than this is refused rather than cut short.
constexpr size_t kBindSize = 4u << 20;
constexpr int kOffsetMask = 0x1FFF;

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

bool MdbSource::read(const QString& table, QStringList* columns, unsigned* declaredRows,
                     const std::function<void(Row&&)>& row, QString* error) const
{
    MdbHandle* mdb = m_handle->mdb;
    const QByteArray name = table.toUtf8();
    MdbTableDef* t = mdb_read_table_by_name(mdb, const_cast<gchar*>(name.constData()), MDB_TABLE);
    if (!t) {
        *error = QStringLiteral("%1 の表がありません").arg(table);
        return false;
    }
    const std::unique_ptr<MdbTableDef, void (*)(MdbTableDef*)> owned(t, mdb_free_tabledef);
    // Jet allows 255 columns; libmdb cracks a row into at most MDB_MAX_COLS fields.
    if (t->num_cols == 0 || t->num_cols > MDB_MAX_COLS || !mdb_read_columns(t) || t->columns->len != t->num_cols) {
        *error = QStringLiteral("%1 の列の定義が読めません").arg(table);
        return false;
    }
    mdb_rewind_table(t);
    const unsigned n = t->num_cols;
    *declaredRows = t->num_rows;
    columns->clear();
    for (unsigned c = 0; c < n; ++c)
        *columns << QString::fromUtf8(static_cast<MdbColumn*>(g_ptr_array_index(t->columns, c))->name);
    // Values are taken from the cracked row rather than from bound buffers: a bound value does
    // not tell NULL from empty text, and a buffer per column would be sized by the file.
    MdbField fields[MDB_MAX_COLS];
    for (unsigned number = 1; mdb_fetch_row(t); ++number) {
        int start = 0;
        size_t size = 0;
        if (mdb_find_row(mdb, int(t->cur_row) - 1, &start, &size) != 0) {
            *error = QStringLiteral("%1 の %2 件目が、そのページに見つかりません").arg(table).arg(number);
            return false;
        }
        // The offset's top bits are flags (deleted, lookup), not part of the position.
        const int rowStart = start & kOffsetMask;
        const int cracked = mdb_crack_row(t, rowStart, size, fields);
        // A row may have fewer columns than its table (columns added later), never more; and
        // every value lies inside its row. Otherwise libmdb reads the null mask and the values
        // from the wrong places, and a whole record would come over as empty.
        bool whole = cracked > 0 && unsigned(cracked) <= n;
        for (unsigned f = 0; whole && f < unsigned(cracked); ++f)
            whole = fields[f].is_null || fields[f].siz == 0 ||
                    (fields[f].start >= rowStart && size_t(fields[f].start) + size_t(fields[f].siz) <= rowStart + size);
        if (!whole) {
            *error = QStringLiteral("%1 の %2 件目の列が、表の定義どおりに読めません").arg(table).arg(number);
            return false;
        }
        Row values(n, Value{QString(), true});
        for (int f = 0; f < std::min(cracked, int(n)); ++f) {
            const int c = fields[f].colnum;
            if (c < 0 || unsigned(c) >= n)
                continue;
            auto* col = static_cast<MdbColumn*>(g_ptr_array_index(t->columns, c));
            if (col->col_type == MDB_BOOL) { // a yes/no lives in the null mask
                values[c] = Value{QString::number(fields[f].is_null ? 0 : 1), false};
                continue;
            }
            if (fields[f].is_null)
                continue;
            char* text = mdb_col_to_string(mdb, mdb->pg_buf, fields[f].start, col->col_type, fields[f].siz);
            const size_t length = text ? std::strlen(text) : 0;
            values[c] = Value{QString::fromUtf8(text, qsizetype(length)), false};
            g_free(text);
            // libmdb cuts a long memo at its buffer without a word: such a value is refused.
            if (length + 1 >= kBindSize) {
                *error =
                    QStringLiteral("%1 の %2 件目の値が %3 バイトを超えています").arg(table).arg(number).arg(kBindSize);
                return false;
            }
        }
        row(std::move(values));
    }
    return true;
}
