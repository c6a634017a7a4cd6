#pragma once

#include "genapi/nodes/Register.h"

namespace GenApi {

/// The kind String: a text of its own (Value), or another node's (pValue).
class StringValue : public Node {
public:
    using Node::Node;

private:
    void loadProperty(const Property& property) override;
    EAccessMode ownAccess() override { return m_source ? m_source->access() : RW; }
    std::string readText(bool ignoreCache) override { return m_source ? m_source->text(ignoreCache) : m_text; }
    void writeText(std::string_view text) override;
    int64_t readMaxLength() override;

    Node* m_source = nullptr;
    std::string m_text;
};

/// The kind StringReg: a text that ends at the first zero byte, or with the register.
class StringRegister : public Register {
public:
    using Register::Register;

private:
    std::string readText(bool ignoreCache) override;
    void writeText(std::string_view text) override;
    int64_t readMaxLength() override;
};

} // namespace GenApi
