// Why a destination cannot be written: the message names the cause the
// system gave (read-only drive, permission, full drive) instead of calling
// the path invalid.

#include "platform/errno_values.h"
#include "save/destination_check.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "save/save_messages.h"

namespace salvage::save {
namespace {

TEST(DestinationFailure, EachCauseHasItsOwnMessage) {
    const std::pair<int, const char*> cases[] = {
        {EROFS, msg::DestinationReadOnly},     {EACCES, msg::DestinationNoPermission},
        {EPERM, msg::DestinationNoPermission}, {ENOSPC, msg::DestinationFull},
        {EDQUOT, msg::DestinationFull},        {ENAMETOOLONG, msg::InvalidDestination},
        {ENOTDIR, msg::InvalidDestination},    {ENOENT, msg::InvalidDestination},
    };
    for (const auto& [error, text] : cases) EXPECT_EQ(destinationFailureText(error), text) << error;
}

TEST(DestinationFailure, AFolderNobodyMayWriteIsNotCalledInvalid) {
    // sysfs refuses new folders to everyone, root included.
    EXPECT_EQ(checkDestination("/sys"), std::string(msg::DestinationNoPermission));
}

}  // namespace
}  // namespace salvage::save
