#pragma once

/*
 * A driver module whose USB3 Vision and GigE filter devices answer their clients' fetches with whatever addresses a
 * test gives them: all ones, an odd address, a buffer of a ring that was replaced, or a buffer of the present ring
 * whose record the test fills. A program names the module in the stored settings for "USB3Vision" and "GigEFilter";
 * the test reaches the same devices by opening the same file with dlopen and calling these functions. Every device
 * opens, whatever its name, and takes every other request.
 */

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define QXHOSTILE_ANSWER "QXHOSTILE_answer"
#define QXHOSTILE_BUFFER "QXHOSTILE_buffer"
#define QXHOSTILE_GIVEN_BACK "QXHOSTILE_givenBack"

/** What a fetch asks for: a stream buffer, a message buffer, or a filter's data item. */
enum QXHOSTILE_Fetch { QXHOSTILE_STREAM = 0, QXHOSTILE_MESSAGE = 1, QXHOSTILE_ITEM = 2 };

/** Queues the address that the next fetch of the kind answers; a fetch with none queued times out at once. */
typedef void (*QXHOSTILE_Answer)(int fetch, uint64_t address);
/**
 * The address of buffer `index` of the ring of the kind that the client handed over `age` hand-overs ago (0 the
 * present one), or 0 when there is none. The USB3 Vision stream's buffers begin with their record; a filter item lies
 * 24 bytes into its buffer.
 */
typedef uint64_t (*QXHOSTILE_Buffer)(int fetch, unsigned age, unsigned index);
/** How many addresses of the kind the client gave back since the module was loaded. */
typedef unsigned (*QXHOSTILE_GivenBack)(int fetch);

#ifdef __cplusplus
}
#endif
