#pragma once

/** Marks a function or class that libQXSDK.so exports. */
#define QX_API __attribute__((visibility("default")))
