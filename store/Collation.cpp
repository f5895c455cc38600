#include "store/Collation.h"

#include <sqlite3.h>
#include <unicode/ucol.h>
#include <vector>

namespace Collation {

namespace {

UCollator* make()
{
    UErrorCode error = U_ZERO_ERROR;
    UCollator* c = ucol_open("ja_JP", &error);
    if (U_FAILURE(error))
        return nullptr;
    // Secondary strength: kana forms and widths tie, voicing marks still count. Digits and
    // punctuation as the Japanese tailoring has them.
    ucol_setStrength(c, UCOL_SECONDARY);
    ucol_setAttribute(c, UCOL_NUMERIC_COLLATION, UCOL_OFF, &error);
    ucol_setAttribute(c, UCOL_ALTERNATE_HANDLING, UCOL_NON_IGNORABLE, &error);
    return c;
}

// The key into `small` when it fits, else into `large`; its size without the closing zero.
int32_t keyOf(const UCollator* c, const UChar* text, int32_t size, uint8_t* small, int32_t room,
              std::vector<uint8_t>* large, const uint8_t** key)
{
    int32_t n = ucol_getSortKey(c, text, size, small, room);
    *key = small;
    if (n > room) {
        large->resize(size_t(n));
        n = ucol_getSortKey(c, text, size, large->data(), n);
        *key = large->data();
    }
    return n > 0 ? n - 1 : 0;
}

// A connection's collator, opened at its first use: the first in a process costs about 2 MB,
// which a program that never sorts by reading need not pay.
struct Lazy {
    UCollator* collator = nullptr;
    bool tried = false;
    const UCollator* get()
    {
        if (!tried) {
            tried = true;
            collator = make();
        }
        return collator;
    }
};

void keyFunction(sqlite3_context* ctx, int, sqlite3_value** args)
{
    if (sqlite3_value_type(args[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    const UCollator* c = static_cast<Lazy*>(sqlite3_user_data(ctx))->get();
    const auto* text = static_cast<const UChar*>(sqlite3_value_text16(args[0]));
    const int32_t size = sqlite3_value_bytes16(args[0]) / 2;
    if (!c || !text) {
        sqlite3_result_error_nomem(ctx);
        return;
    }
    uint8_t small[256];
    std::vector<uint8_t> large;
    const uint8_t* key = nullptr;
    const int32_t n = keyOf(c, text, size, small, sizeof small, &large, &key);
    sqlite3_result_blob(ctx, key, n, SQLITE_TRANSIENT);
}

void postalKeyFunction(sqlite3_context* ctx, int, sqlite3_value** args)
{
    if (sqlite3_value_type(args[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    const auto* text = static_cast<const char16_t*>(sqlite3_value_text16(args[0]));
    const int units = sqlite3_value_bytes16(args[0]) / 2;
    QByteArray digits;
    for (int i = 0; i < units; ++i) {
        const char16_t c = text[i];
        if (c >= u'0' && c <= u'9')
            digits += char(c);
        else if (c >= u'０' && c <= u'９')
            digits += char('0' + (c - u'０'));
    }
    sqlite3_result_text(ctx, digits.constData(), int(digits.size()), SQLITE_TRANSIENT);
}

void destroy(void* lazy)
{
    auto* l = static_cast<Lazy*>(lazy);
    ucol_close(l->collator);
    delete l;
}

} // namespace

void install(sqlite3* db)
{
    if (!db)
        return;
    // One collator per connection: connections are used from different threads.
    const QByteArray name = KeyFunction.toUtf8();
    sqlite3_create_function_v2(db, name.constData(), 1, SQLITE_UTF16 | SQLITE_DETERMINISTIC, new Lazy, keyFunction,
                               nullptr, nullptr, destroy);
    const QByteArray postal = PostalKeyFunction.toUtf8();
    sqlite3_create_function_v2(db, postal.constData(), 1, SQLITE_UTF16 | SQLITE_DETERMINISTIC, nullptr,
                               postalKeyFunction, nullptr, nullptr, nullptr);
}

} // namespace Collation
