#pragma once

#include "api/common/Feature.h"

#include <functional>
#include <initializer_list>

namespace Korva::GenICam {

/// How the lines of CFeatureCalls::getVisibility() read, which differ between the interfaces.
struct VisibilityLines {
    bool beginNamesFeature = false;
    const char* label = "pFeatureVisibility"; ///< of the value in the end line
};

/// The feature exports that both C interfaces offer, by name, over the road by which an interface reaches the camera
/// behind its handle. Each member takes the call site of its export.
class CFeatureCalls {
public:
    using Body = std::function<int(CCall&, const ICameraPtr&)>;
    /// Checks the arguments, finds the handle and its camera, logs the begin line, and runs the body; the end line
    /// follows a success.
    using Route = std::function<int(std::initializer_list<Argument> needs, const Lines& begin, const Body& body,
                                    DUzEre::CallSite site)>;

    /// What an interface does once a feature has taken a value; the export's result does not depend on it.
    struct AfterWrite {
        std::function<void(const char* name, int64_t value)> integer;
        std::function<void(const char* name, const char* symbol)> symbol;
    };

    explicit CFeatureCalls(Route route, AfterWrite after = {}) : m_route(std::move(route)), m_after(std::move(after)) {}

    bool ask(const char* name, bool (CFeature::Node::*question)() const, const char* label,
             DUzEre::CallSite site = {}) const;
    bool getType(const char* name, uint32_t* type, DUzEre::CallSite site = {}) const;
    int getVisibility(const char* name, uint32_t* visibility, VisibilityLines lines = {},
                      DUzEre::CallSite site = {}) const;
    int execute(const char* name, DUzEre::CallSite site = {}) const;
    int getEnumEntrys(const char* name, IQX_EnumEntryList* list, DUzEre::CallSite site = {}) const;

    /// A read into `output`, which `outputName` names in the line about a null.
    template <class T>
    int read(const char* name, T* output, const char* outputName, int (CFeature::*get)(T*),
             DUzEre::CallSite site = {}) const
    {
        const auto operation = [&](CFeature& feature) { return (feature.*get)(output); };
        return withFeature(name, {Argument{name, "pFeatureName"}, {output, outputName}}, beginLine(name), operation,
                           site);
    }

    int setInt(const char* name, int64_t value, DUzEre::CallSite site = {}) const;
    int setDouble(const char* name, double value, DUzEre::CallSite site = {}) const;
    int setBool(const char* name, bool value, DUzEre::CallSite site = {}) const;
    int setEnumValue(const char* name, uint64_t value, DUzEre::CallSite site = {}) const;
    int setEnumSymbol(const char* name, const char* symbol, DUzEre::CallSite site = {}) const;
    int setString(const char* name, const char* text, DUzEre::CallSite site = {}) const;

private:
    static Lines beginLine(const char* name);

    int withFeature(const char* name, std::initializer_list<Argument> needs, const Lines& begin,
                    const CFeature::Operation& operation, DUzEre::CallSite site) const;

    const Route m_route;
    const AfterWrite m_after;
};

} // namespace Korva::GenICam

/// The pointer and its name, for CFeatureCalls::read.
#define QX_NAMED(pointer) pointer, #pointer
