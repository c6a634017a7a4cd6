/*
 * Joins a node kind, which knows how to obtain a value, to a public interface that shows it as an
 * integer, a float or a string. The numeric classes convert between the kind's Number and the
 * interface's type and leave the checks to the kind's get and set. Text does not take that path,
 * so AsString locks the map, checks access and limits the length itself.
 */
#pragma once

#include "genapi/NodeMap.h"

namespace GenApi {

// How a node gets its value (Kind) is independent of the interface through which it shows it.

template <typename Kind, typename Interface, EInterfaceType Type>
class AsNumber : public Kind, public Interface {
public:
    explicit AsNumber(Node::Origin&& origin) : Kind(std::move(origin), Type) {}

    ERepresentation GetRepresentation() final { return this->representation(); }
    std::string GetUnit() final { return this->unit(); }

protected:
    // The limits may be read from other nodes, so the map stays locked until the query has its
    // result.
    template <typename Result>
    Result locked(Result (Node::*query)())
    {
        const auto guard = this->map().lock();
        return (this->*query)();
    }
};

template <typename Kind>
class AsInteger final : public AsNumber<Kind, IInteger, intfIInteger> {
public:
    using AsNumber<Kind, IInteger, intfIInteger>::AsNumber;

    int64_t GetValue(bool verify, bool ignoreCache) override { return this->get(verify, {ignoreCache}).rounded(); }
    void SetValue(int64_t number, bool verify) override { this->set(number, verify); }
    int64_t GetMin() override { return this->locked(&Node::minimum).rounded(); }
    int64_t GetMax() override { return this->locked(&Node::maximum).rounded(); }
    int64_t GetInc() override { return this->locked(&Node::increment); }
};

template <typename Kind>
class AsFloat final : public AsNumber<Kind, IFloat, intfIFloat> {
public:
    using AsNumber<Kind, IFloat, intfIFloat>::AsNumber;

    double GetValue(bool verify, bool ignoreCache) override { return this->get(verify, {ignoreCache}).real(); }
    void SetValue(double number, bool verify) override { this->set(number, verify); }
    double GetMin() override { return this->locked(&Node::minimum).real(); }
    double GetMax() override { return this->locked(&Node::maximum).real(); }
};

template <typename Kind>
class AsString final : public Kind, public IString {
public:
    explicit AsString(Node::Origin&& origin) : Kind(std::move(origin), intfIString) {}

    // The first argument, verify, has no name because it is not used: readability is required
    // either way.
    std::string GetValue(bool, bool ignoreCache) override
    {
        const auto guard = this->map().lock();
        this->requireReadable();
        return this->text(ignoreCache);
    }

    void SetValue(std::string_view newText, bool verify) override
    {
        this->map().modify([&] {
            if (verify)
                this->requireWritable();
            // Checked even without verify, and before any text is assigned. The limit counts
            // bytes, not characters: with a limit of 4, four bytes pass and five fail.
            if (const int64_t limit = this->maxLength(); std::ssize(newText) > limit)
                this->template fail<OutOfRangeException>("the text is longer than " + std::to_string(limit) + " bytes");
            this->assignText(newText);
            // Asked after the write, so that an error it causes on the device is reported to this
            // caller.
            if (verify)
                this->checkDeviceError();
        });
    }

    int64_t GetMaxLength() override
    {
        const auto guard = this->map().lock();
        return this->maxLength();
    }
};

} // namespace GenApi
