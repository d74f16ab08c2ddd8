/*
 * Builds errors with a ready UTF-8 copy for what(), and throws Abort.
 */
#include "common/error.h"

#include <utility>

namespace lotdraw {

// m_utf8 reads m_message, which must stay declared first.
Error::Error(QString message) : m_message(std::move(message)), m_utf8(m_message.toUtf8()) {}

void abortSilently()
{
    throw Abort();
}

} // namespace lotdraw
