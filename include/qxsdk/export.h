#pragma once

/** Marks a function or class that libQXSDK.so exports. */
#define QX_API __attribute__((visibility("default")))

/** Keeps a nested class or a member of an exported class inside the library. */
#define QX_LOCAL __attribute__((visibility("hidden")))
