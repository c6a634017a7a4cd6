// The six kinds of node table. Slot 0 is the node object itself; addRef does nothing and release ends the table.

#include "api/tables/NodeTables.h"

#include "foundation/utils/NeverDestroyed.h"

#include <cstring>
#include <mutex>
#include <set>

namespace Korva::GenICam::Tables {
namespace {

/// The node class of a node table.
template <class Table, class... Nodes>
struct TFindNode;
// Tries the node classes one at a time and takes `type` from the first whose table is `Table`. For
// GENICAM_IntNode it passes over CBoolNode, CCmdNode, CDoubleNode and CEnumNode and stops at
// CIntNode. The empty list has no definition, so a table that matches no class fails to compile.
template <class Table, class Node, class... Others>
struct TFindNode<Table, Node, Others...> : std::conditional_t<std::is_same_v<NodeTableOf<Node>, Table>,
                                                              std::type_identity<Node>, TFindNode<Table, Others...>> {};

// The inverse of NodeTableOf. A new kind of node must be added to this list as well as to
// TNodeTable, or its table functions do not compile.
template <class Table>
using NodeOf = typename TFindNode<Table, CBoolNode, CCmdNode, CDoubleNode, CEnumNode, CIntNode, CStringNode>::type;

/// The node tables that the factories made, which release frees; tables handed out by value are not among them.
struct Registry {
    std::mutex mutex;
    // Addresses only, so that six unrelated table types fit in one set; nothing is read through
    // them.
    std::set<const void*> tables;
};

Registry& registry()
{
    static NeverDestroyed<Registry> made;
    return *made;
}

/// The node of a table whose slot 0 and pointer arguments are all there; null, after logging `nullText`, otherwise.
template <class Table>
NodeOf<Table>* nodeFor(Table* thiz, std::initializer_list<const void*> arguments, const char* nullText,
                       DUzEre::CallSite site)
{
    // The table pointer is tested before slot 0 is read through it. An empty argument list passes,
    // so functions without pointer arguments give {}.
    const bool given = thiz && thiz->priv && std::ranges::all_of(arguments, [](const void* p) { return p; });
    if (!given) {
        logError(site, nullText);
        return nullptr;
    }
    // Slot 0 is a void pointer, so this cast is right only while createNode and handOut store
    // exactly a NodeOf<Table> there, not a pointer to some base class.
    return static_cast<NodeOf<Table>*>(thiz->priv);
}

/// Runs an operation of the node: 0 when it answers true; -1, after logging `falseText`, when it answers false.
template <class Table, class Operation>
int call(Table* thiz, std::initializer_list<const void*> arguments, const char* nullText, const char* falseText,
         Operation operation, DUzEre::CallSite site = {})
{
    // The arguments are tested before `operation` runs, so the lambdas below may dereference the
    // pointers that they list here.
    NodeOf<Table>* node = nodeFor(thiz, arguments, nullText, site);
    if (!node)
        return -1;
    return guarded(
        -1,
        [&] {
            if (operation(*node))
                return 0;
            logError(site, falseText);
            return -1;
        },
        site);
}

/// Copies a text without its terminator into the caller's buffer of *pMaxCnt bytes, or refuses it whole.
int copyOut(const Infra::CString& value, char* buffer, uint32_t* pMaxCnt, DUzEre::CallSite site)
{
    const size_t length = value.length();
    // *pMaxCnt is the room on entry and the length on success. A text of 10 bytes fits in a room
    // of 10, as no terminator is added; with a room of 9 the answer is -1, and both the buffer and
    // *pMaxCnt stay as they were.
    if (length > *pMaxCnt) {
        QX_LOG_AT(site, DUzEre::priorityError, "lenth is not enough. pMaxCnt = %d.", static_cast<int>(*pMaxCnt));
        return -1;
    }
    std::memcpy(buffer, value.c_str(), length);
    *pMaxCnt = static_cast<uint32_t>(length);
    return 0;
}

/// Reads a text from the node and copies it out.
template <class Table, class Read>
int readText(Table* thiz, char* buffer, uint32_t* pMaxCnt, const char* nullText, const char* falseText, Read read,
             DUzEre::CallSite site = {})
{
    NodeOf<Table>* node = nodeFor(thiz, {buffer, pMaxCnt}, nullText, site);
    if (!node)
        return -1;
    return guarded(
        -1,
        [&] {
            // The text is read into a local first, so a failed read leaves the caller's buffer and
            // count untouched.
            Infra::CString value;
            if (!read(*node, value)) {
                logError(site, falseText);
                return -1;
            }
            return copyOut(value, buffer, pMaxCnt, site);
        },
        site);
}

template <class Table>
int addRef(Table*)
{
    return 0;
}

// Ends a table of either origin. The node object is deleted in both cases; the memory of the table
// itself is freed only when its address is in the registry, which is true of tables from
// createNode and not of those from handOut.
template <class Table>
int release(Table* thiz)
{
    if (!thiz) {
        logError({}, "release fail. thiz is null.");
        return -1;
    }
    {
        // The inner block deletes the node before the registry is locked, so the node's destructor
        // does not run under that lock. With a null slot 0 nothing is deleted.
        const std::unique_ptr<NodeOf<Table>> node(static_cast<NodeOf<Table>*>(thiz->priv));
    }
    // Declared before the lock and so destroyed after it: the table's memory is freed once the
    // mutex is open again.
    std::unique_ptr<Table> made;
    Registry& tables = registry();
    const std::lock_guard lock(tables.mutex);
    // The set holds an address at most once, so erase answers 1 for a factory table and 0 for one
    // handed out by value, whose storage stays with the caller.
    if (tables.tables.erase(thiz) != 0)
        made.reset(thiz);
    return 0;
}

// The four state queries answer in the manner of the other slots: 0 means yes and -1 means no. A
// plain no is logged as a failure too, and `if (table->isValid(table))` is taken when the node is
// not valid.
template <class Table>
int isValid(Table* thiz)
{
    return call(thiz, {}, "thiz is null.", "isValid fail.", [](auto& node) { return node.isValid(); });
}

template <class Table>
int isAvailable(Table* thiz)
{
    return call(thiz, {}, "thiz is null.", "isAvailable fail.", [](auto& node) { return node.isAvailable(); });
}

template <class Table>
int isReadable(Table* thiz)
{
    return call(thiz, {}, "thiz is null.", "isReadable fail.", [](auto& node) { return node.isReadable(); });
}

template <class Table>
int isWriteable(Table* thiz)
{
    return call(thiz, {}, "thiz is null.", "isWriteable fail.", [](auto& node) { return node.isWriteable(); });
}

/// The slots that every kind has.
template <class Table>
void fillCommon(Table& table)
{
    table.addRef = &addRef<Table>;
    table.release = &release<Table>;
    table.isValid = &isValid<Table>;
    table.isAvailable = &isAvailable<Table>;
    table.isReadable = &isReadable<Table>;
    table.isWriteable = &isWriteable<Table>;
}

// The numbers of integer and floating-point nodes.

template <class Table, class Value, bool (NodeOf<Table>::*Get)(Value&) const>
int getNumber(Table* thiz, Value* pValue, const char* falseText, DUzEre::CallSite site = {})
{
    // `Get` is fixed at compile time with its full signature, so a getter of another value type is
    // rejected. The node writes straight into *pValue, which `call` has already tested for null.
    return call(
        thiz, {pValue}, "thiz is null.", falseText, [&](auto& node) { return (node.*Get)(*pValue); }, site);
}

// getValue, setValue, getMinVal and getMaxVal are overloads told apart by the table type;
// fillNodeTable gets the right one through the type of the slot it assigns.
int getValue(GENICAM_IntNode* thiz, int64_t* pVal)
{
    return getNumber<GENICAM_IntNode, int64_t, &CIntNode::getValue>(thiz, pVal, "getValue fail.");
}

int setValue(GENICAM_IntNode* thiz, int64_t val)
{
    return call(thiz, {}, "thiz is null.", "setValue fail.", [&](CIntNode& node) { return node.setValue(val); });
}

int getMinVal(GENICAM_IntNode* thiz, int64_t* pMinVal)
{
    return getNumber<GENICAM_IntNode, int64_t, &CIntNode::getMinVal>(thiz, pMinVal, "getMinVal fail.");
}

int getMaxVal(GENICAM_IntNode* thiz, int64_t* pMaxVal)
{
    return getNumber<GENICAM_IntNode, int64_t, &CIntNode::getMaxVal>(thiz, pMaxVal, "getMaxVal fail.");
}

int getIncrement(GENICAM_IntNode* thiz, int64_t* pIncVal)
{
    return getNumber<GENICAM_IntNode, int64_t, &CIntNode::getIncrement>(thiz, pIncVal, "getIncrement fail.");
}

int getValue(GENICAM_DoubleNode* thiz, double* pVal)
{
    return getNumber<GENICAM_DoubleNode, double, &CDoubleNode::getValue>(thiz, pVal, "getValue fail.");
}

int setValue(GENICAM_DoubleNode* thiz, double val)
{
    return call(thiz, {}, "thiz is null.", "setValue fail.", [&](CDoubleNode& node) { return node.setValue(val); });
}

int getMinVal(GENICAM_DoubleNode* thiz, double* pMinVal)
{
    return getNumber<GENICAM_DoubleNode, double, &CDoubleNode::getMinVal>(thiz, pMinVal, "getMinVal fail.");
}

int getMaxVal(GENICAM_DoubleNode* thiz, double* pMaxVal)
{
    return getNumber<GENICAM_DoubleNode, double, &CDoubleNode::getMaxVal>(thiz, pMaxVal, "getMaxVal fail.");
}

// Boolean and command nodes.

int getValue(GENICAM_BoolNode* thiz, uint32_t* pVal)
{
    // The table's boolean is a uint32_t, so the value goes through a local bool: *pVal becomes
    // exactly 0 or 1, and it keeps its old value when the node answers false.
    return call(thiz, {pVal}, "input param is invalid.", "getValue fail.", [&](CBoolNode& node) {
        bool value = false;
        if (!node.getValue(value))
            return false;
        *pVal = value ? 1 : 0;
        return true;
    });
}

int setValue(GENICAM_BoolNode* thiz, uint32_t val)
{
    // Any value but 0 means true, so 2 sets the node just as 1 does.
    return call(thiz, {}, "input param is invalid.", "setValue fail.",
                [&](CBoolNode& node) { return node.setValue(val != 0); });
}

int execute(GENICAM_CmdNode* thiz)
{
    return call(thiz, {}, "input param is invalid.", "execute fail.", [](CCmdNode& node) { return node.execute(); });
}

// Enumeration nodes.

int getValueSymbol(GENICAM_EnumNode* thiz, char* pVal, uint32_t* pMaxCnt)
{
    return readText(thiz, pVal, pMaxCnt, "thiz is null.", "getValueSymbol fail.",
                    [](CEnumNode& node, Infra::CString& value) { return node.getValueSymbol(value); });
}

int setValueBySymbol(GENICAM_EnumNode* thiz, const char* strSymbolName)
{
    // The CString is built inside the operation, hence after the null test and within `guarded`.
    return call(thiz, {strSymbolName}, "thiz is null.", "setValueBySymbol fail.",
                [&](CEnumNode& node) { return node.setValueBySymbol(Infra::CString(strSymbolName)); });
}

int getEnumSymbolList(GENICAM_EnumNode* thiz, GENICAM_TextRow* pEnumSymbolList, uint32_t* pSymbolCnt)
{
    CEnumNode* node = nodeFor(thiz, {pSymbolCnt, pEnumSymbolList}, "thiz or pSymbolCnt is null.", {});
    if (!node)
        return -1;
    return guarded(-1, [&] {
        const Infra::TVector<Infra::CString> symbols = node->getEnumSymbolList();
        // *pSymbolCnt is the number of rows on entry and the number filled on return. With 5
        // symbols and room for 3, the first 3 are copied, *pSymbolCnt stays 3 and the answer is
        // still 0; with room for 8 it becomes 5.
        const auto count = std::min(static_cast<uint32_t>(symbols.size()), *pSymbolCnt);
        for (uint32_t i = 0; i < count; ++i)
            copyText(pEnumSymbolList[i], symbols[i].view());
        *pSymbolCnt = count;
        return 0;
    });
}

int setValue(GENICAM_EnumNode* thiz, uint64_t value)
{
    return call(thiz, {}, "thiz is null.", "setValue fail.", [&](CEnumNode& node) { return node.setValue(value); });
}

int getValue(GENICAM_EnumNode* thiz, uint64_t* pValue)
{
    return getNumber<GENICAM_EnumNode, uint64_t, &CEnumNode::getValue>(thiz, pValue, "getValue fail.");
}

int getValueBySymbol(GENICAM_EnumNode* thiz, const char* symbol, uint64_t* pValue)
{
    return call(thiz, {symbol, pValue}, "thiz is null.", "getValueBySymbol fail.",
                [&](CEnumNode& node) { return node.getValueBySymbol(Infra::CString(symbol), *pValue); });
}

int getSymbolByValue(GENICAM_EnumNode* thiz, uint64_t value, char* pSymbol, uint32_t* pMaxCnt)
{
    return readText(thiz, pSymbol, pMaxCnt, "thiz is null.", "getSymbolByValue fail.",
                    [&](CEnumNode& node, Infra::CString& symbol) { return node.getSymbolByValue(value, symbol); });
}

// String nodes.

int getValue(GENICAM_StringNode* thiz, char* pVal, uint32_t* pMaxCnt)
{
    // Gives the bytes and their number without a terminator, whereas setValue below takes a
    // terminated string: a text read here needs a '\0' before it is passed back.
    return readText(thiz, pVal, pMaxCnt, "input param is invalid.", "getValue fail.",
                    [](CStringNode& node, Infra::CString& value) { return node.getValue(value); });
}

int setValue(GENICAM_StringNode* thiz, const char* pVal)
{
    return call(thiz, {pVal}, "input param is invalid.", "setValue fail.",
                [&](CStringNode& node) { return node.setValue(Infra::CString(pVal)); });
}

/// Stores the node as slot 0 and the kind's operations after it, and writes nothing else.
void fillNodeTable(GENICAM_BoolNode& table)
{
    fillCommon(table);
    table.getValue = &getValue;
    table.setValue = &setValue;
}

void fillNodeTable(GENICAM_CmdNode& table)
{
    fillCommon(table);
    table.execute = &execute;
}

void fillNodeTable(GENICAM_DoubleNode& table)
{
    fillCommon(table);
    table.getValue = &getValue;
    table.setValue = &setValue;
    table.getMinVal = &getMinVal;
    table.getMaxVal = &getMaxVal;
}

void fillNodeTable(GENICAM_EnumNode& table)
{
    fillCommon(table);
    table.getValueSymbol = &getValueSymbol;
    table.setValueBySymbol = &setValueBySymbol;
    table.getEnumSymbolList = &getEnumSymbolList;
    table.setValue = &setValue;
    table.getValue = &getValue;
    table.getValueBySymbol = &getValueBySymbol;
    table.getSymbolByValue = &getSymbolByValue;
}

void fillNodeTable(GENICAM_IntNode& table)
{
    fillCommon(table);
    table.getValue = &getValue;
    table.setValue = &setValue;
    table.getMinVal = &getMinVal;
    table.getMaxVal = &getMaxVal;
    table.getIncrement = &getIncrement;
}

void fillNodeTable(GENICAM_StringNode& table)
{
    fillCommon(table);
    table.getValue = &getValue;
    table.setValue = &setValue;
}

/// The common factory of the six kinds.
template <class Table>
int createNode(const GENICAM_NodeInfo* info, Table** out, DUzEre::CallSite site = {})
{
    if (!info || !out || !info->pCamera) {
        logError(site, "input param is invalid.");
        return -1;
    }
    return guarded(
        -1,
        [&] {
            const ICameraPtr camera = cameraOf(info->pCamera, site);
            if (!camera)
                return -1;
            // Value-initialised, so a slot that is not filled below is null. The nothrow form
            // turns a lack of memory into a null pointer, which is logged here.
            std::unique_ptr<Table> table(new (std::nothrow) Table{});
            if (!table) {
                logError(site, "malloc memory fail!");
                return -1;
            }
            // attrName may fill its array with no terminator. strnlen stops at the array's end,
            // and the std::string supplies the terminator that c_str() must have.
            const std::string name(info->attrName, strnlen(info->attrName, sizeof info->attrName));
            auto node = std::make_unique<NodeOf<Table>>(camera, name.c_str());
            fillNodeTable(*table);
            table->priv = node.release();
            Registry& tables = registry();
            // The address is registered before the caller gets it, so a release on another thread
            // cannot miss it. *out is written last and keeps its old value on failure.
            const std::lock_guard lock(tables.mutex);
            tables.tables.insert(table.get());
            *out = table.release();
            return 0;
        },
        site);
}

} // namespace

template <class Node>
NodeTableOf<Node> handOut(const Node& node)
{
    NodeTableOf<Node> table{};
    // Copies the node, so that the table does not depend on the lifetime of `node`. The table is
    // not put in the registry, so release deletes the copy and leaves the table's storage alone.
    auto made = std::make_unique<Node>(node);
    fillNodeTable(table);
    table.priv = made.release();
    return table;
}

// handOut is defined in this source only, so other sources can link only to the kinds instantiated
// here. A new kind needs its own line.
template GENICAM_BoolNode handOut(const CBoolNode&);
template GENICAM_CmdNode handOut(const CCmdNode&);
template GENICAM_DoubleNode handOut(const CDoubleNode&);
template GENICAM_EnumNode handOut(const CEnumNode&);
template GENICAM_IntNode handOut(const CIntNode&);
template GENICAM_StringNode handOut(const CStringNode&);

} // namespace Korva::GenICam::Tables

using namespace Korva::GenICam::Tables;

// The six entry points differ only in the type of the out pointer: it alone selects the table
// type, and through it the node class, since the info pointer is passed on as a GENICAM_NodeInfo.
int GENICAM_createBoolNode(GENICAM_BoolNodeInfo* pBoolNodeInfo, GENICAM_BoolNode** ppBoolNode)
{
    return createNode(pBoolNodeInfo, ppBoolNode);
}

int GENICAM_createCmdNode(GENICAM_CmdNodeInfo* pCmdNodeInfo, GENICAM_CmdNode** ppCmdNode)
{
    return createNode(pCmdNodeInfo, ppCmdNode);
}

int GENICAM_createDoubleNode(GENICAM_DoubleNodeInfo* pDoubleNodeInfo, GENICAM_DoubleNode** ppDoubleNode)
{
    return createNode(pDoubleNodeInfo, ppDoubleNode);
}

int GENICAM_createEnumNode(GENICAM_EnumNodeInfo* pEnumNodeInfo, GENICAM_EnumNode** ppEnumNode)
{
    return createNode(pEnumNodeInfo, ppEnumNode);
}

int GENICAM_createIntNode(GENICAM_IntNodeInfo* pIntNodeInfo, GENICAM_IntNode** ppIntNode)
{
    return createNode(pIntNodeInfo, ppIntNode);
}

int GENICAM_createStringNode(GENICAM_StringNodeInfo* pStringNodeInfo, GENICAM_StringNode** ppStringNode)
{
    return createNode(pStringNodeInfo, ppStringNode);
}
