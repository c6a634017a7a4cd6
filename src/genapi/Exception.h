#pragma once

#include <stdexcept>

namespace GenApi {

/// Any failure of a node map or a port. Constructed from its description.
class GenericException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;

    const char* GetDescription() const noexcept { return what(); }
};

/// The description file, the device or its data is at fault.
class RuntimeException : public GenericException {
public:
    using GenericException::GenericException;
};

/// The node's access mode does not allow the operation at present.
class AccessException : public GenericException {
public:
    using GenericException::GenericException;
};

/// A value is outside the node's range, off its increment, too long, or not one of its entries.
class OutOfRangeException : public GenericException {
public:
    using GenericException::GenericException;
};

} // namespace GenApi
