#pragma once

#include "foundation/utils/Contain.h"
#include "foundation/utils/Text.h"
#include "log/Log.h"
#include "qxsdk/genicam/System.h"
#include "qxsdk/genicam_tables.h"

#include <atomic>
#include <memory>
#include <new>

// What every table of the function-table interface shares: its private body, addRef and release, the guard of an
// operation, and the factory.

namespace Korva::GenICam::Tables {

/// A log line of an operation that shares its code with others, under the operation's own name.
inline DUzEre::CallSite slotSite(const char* name, DUzEre::CallSite site = {})
{
    return {site.file, site.line, name};
}

inline void logError(DUzEre::CallSite site, const char* message)
{
    QX_LOG_AT(site, DUzEre::priorityError, "%s", message);
}

/// Runs an operation and answers `failure` if it throws; nothing is thrown across the C boundary.
template <class Result, class Body>
Result guarded(Result failure, Body&& body, DUzEre::CallSite site = {})
{
    Result result = failure;
    containExceptions(
        site.function, [&] { result = body(); }, site);
    return result;
}

struct NoFields {};

/// The fields of a view's body: one 256-byte buffer per text operation.
template <size_t Count>
struct TTexts {
    char texts[Count][256];
};

/// The private body of a table: the model's object, the count of the table's owners, and the kind's own fields.
template <class Object, class Fields = NoFields>
struct TBody {
    Memory::TSharedPtr<Object> object;
    std::atomic<uint64_t> count{0};
    Fields fields{};
};

/// Describes one kind of table. Each kind specialises it with `Body`, `nullTable` (what addRef and release log for a
/// null table) and `fill(Table&)`, which stores the operations; TKind::fill need not store addRef and release. A kind
/// may add `lastReleased(Body&)`, which runs just before its body is freed.
template <class Table>
struct TKind;

template <class Table>
using BodyOf = typename TKind<Table>::Body;

template <class Table>
BodyOf<Table>* bodyOf(Table* thiz)
{
    return static_cast<BodyOf<Table>*>(thiz->priv);
}

/// The body of a table for one of its operations; null, after logging, for a null table or body.
template <class Table>
BodyOf<Table>* bodyFor(Table* thiz, const char* nullTable, const char* nullBody, DUzEre::CallSite site = {})
{
    if (!thiz) {
        logError(site, nullTable);
        return nullptr;
    }
    BodyOf<Table>* body = bodyOf(thiz);
    if (!body)
        logError(site, nullBody);
    return body;
}

/// The owners of a table: addRef, release, and the freeing of the table at the last release.
template <class Table>
struct TOwners {
    using Body = BodyOf<Table>;

    static int addRef(Table* thiz)
    {
        Body* body = bodyFor(thiz, TKind<Table>::nullTable, "input param is invalid.");
        if (!body)
            return -1;
        body->count.fetch_add(1, std::memory_order_relaxed);
        return 0;
    }

    static int release(Table* thiz)
    {
        Body* body = bodyFor(thiz, TKind<Table>::nullTable, "input param is invalid.");
        if (!body)
            return -1;
        if (body->count.fetch_sub(1, std::memory_order_acq_rel) == 1)
            free(thiz);
        return 0;
    }

    /// A table with its operations and no body; null when memory is short. Reserved slots are zero.
    static std::unique_ptr<Table> make()
    {
        std::unique_ptr<Table> table(new (std::nothrow) Table{});
        if (table) {
            table->addRef = &addRef;
            table->release = &release;
            TKind<Table>::fill(*table);
        }
        return table;
    }

    /// Gives the table its body and its first owner.
    static Table* own(std::unique_ptr<Table> table, std::unique_ptr<Body> body)
    {
        table->priv = body.release();
        table->addRef(table.get());
        return table.release();
    }

    static void free(Table* thiz)
    {
        const std::unique_ptr<Body> body(bodyOf(thiz));
        if constexpr (requires { TKind<Table>::lastReleased(*body); })
            TKind<Table>::lastReleased(*body);
        thiz->priv = nullptr;
        delete thiz;
    }
};

/// The camera that a camera table stands for, by the key of its getKey slot; empty, after "getCameraPtr fail.", when
/// the library knows none.
ICameraPtr cameraOf(GENICAM_Camera* table, DUzEre::CallSite site = {});

/// What a GENICAM_create factory of a view or control logs where its texts differ.
struct FactoryTexts {
    const char* tableMemory = "alloc memory fail.";
};

/// The common factory. `prepare(camera, body)` puts the model's object (and the kind's fields) into the new body, or
/// logs and answers false. The out pointer is written only on success.
template <class Table, class Info, class Prepare>
int createTable(const Info* info, Table** out, Prepare prepare, FactoryTexts texts = {}, DUzEre::CallSite site = {})
{
    using Owners = TOwners<Table>;
    if (!info || !out || !info->pCamera) {
        logError(site, "input param is invalid.");
        return -1;
    }
    return guarded(
        -1,
        [&] {
            std::unique_ptr<Table> table = Owners::make();
            if (!table) {
                logError(site, texts.tableMemory);
                return -1;
            }
            std::unique_ptr<BodyOf<Table>> body(new (std::nothrow) BodyOf<Table>);
            if (!body) {
                logError(site, "alloc memory fail.");
                return -1;
            }
            const ICameraPtr camera = cameraOf(info->pCamera, site);
            if (!camera || !prepare(camera, *body))
                return -1;
            *out = Owners::own(std::move(table), std::move(body));
            return 0;
        },
        site);
}

/// Copies a text into a 256-byte buffer of a body, cut to 255 characters, and answers the buffer.
inline const char* keepText(char (&buffer)[256], std::string_view text)
{
    copyText(buffer, text);
    return buffer;
}

} // namespace Korva::GenICam::Tables
