#pragma once

#include "api/common/Call.h"
#include "core/parameters/InternalParameterNode.h"
#include "qxsdk/genicam/Camera.h"

#include <functional>

namespace Korva::GenICam {

/// One feature of one camera, for the length of one export. Each operation checks the feature's type and access, logs
/// why it fails, adds what it read to the export's end line, and answers a result code.
class CFeature {
public:
    using Node = CInternalParameterNode;
    using Operation = std::function<int(CFeature&)>;

    /// Runs `operation` on the feature; IQX_ERR_OBJECT_MISSING when the registry has dropped the camera.
    static int use(CCall& call, const ICameraPtr& camera, const char* name, const Operation& operation);

    /// Checks nothing: a feature that does not exist answers no.
    int ask(bool (Node::*question)() const, const char* label, bool* answer);
    /// `label` names the value in the end line.
    int getVisibility(uint32_t* visibility, const char* label);
    int execute();

    int getIntValue(int64_t* value);
    int getIntMin(int64_t* minimum);
    int getIntMax(int64_t* maximum);
    int getIntInc(int64_t* increment);
    int setIntValue(int64_t value);

    int getDoubleValue(double* value);
    int getDoubleMin(double* minimum);
    int getDoubleMax(double* maximum);
    int setDoubleValue(double value);

    int getBoolValue(bool* value);
    int setBoolValue(bool value);

    /// Both also serve an integer that holds an address, as dotted text. `text` has room for an IQX_Text.
    int getStringValue(char* text);
    int setStringValue(const char* text);

    int getEnumValue(uint64_t* value);
    int setEnumValue(uint64_t value);
    /// `symbol` has room for an IQX_Text.
    int getEnumSymbol(char* symbol);
    int setEnumSymbol(const char* symbol);
    int getEnumEntryNum(uint32_t* count);
    int getEnumEntrys(IQX_EnumEntryList* list);

private:
    enum class Access { read, write };

    template <class T>
    struct Bounds {
        T minimum{};
        T maximum{};
    };

    using Entries = Infra::TVector<Node::SEnumEntry>;

    CFeature(CCall& call, const Memory::TSharedPtr<CInternalCamera>& camera, const char* name);

    int check(EFeatureType type, Access access, const char* invalid = "is not invalid") const;
    int checkAccess(Access access, const char* invalid = "is not invalid") const;
    int checkText(Access access, const char* invalid = "is not invalid") const;
    int wrongType() const;
    int cannotGet(const char* what) const;
    int refuse(const char* reason) const;

    template <class T>
    int read(EFeatureType type, bool (Node::*get)(T&) const, const char* what, T* value);
    template <class T>
    int readBound(EFeatureType type, bool (Node::*get)(T&, T&) const, T Bounds<T>::*bound, T* value);
    int readEntries(Entries& entries);
    int checkIntValue(int64_t value);
    int getAddressText(char* text);
    int setAddressText(const char* text);

    CCall& m_call;
    const char* const m_name;
    const char* const m_serialNumber;
    Node m_node;
};

/// Answers for any name, with or without a camera: see EFeatureType.
int getFeatureType(CCall& call, const ICameraPtr& camera, const char* name, uint32_t& type);

} // namespace Korva::GenICam
