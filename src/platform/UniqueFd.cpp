/*
 * Stores the new descriptor before closing the old one, so m_fd does not name a closed descriptor
 * meanwhile.
 */
#include "platform/UniqueFd.h"

#include <unistd.h>

#include <cerrno>

namespace Korva::Platform {

void UniqueFd::reset(int fd)
{
    if (const int old = std::exchange(m_fd, fd); old >= 0) {
        const int savedErrno = errno;
        ::close(old);
        errno = savedErrno;
    }
}

} // namespace Korva::Platform
