#include "core/user_error.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace zelk {
namespace {

class DiskFull : public UserError {
public:
    QString userMessage() const override { return QStringLiteral("磁盘已满"); }
    const char* what() const noexcept override { return "ENOSPC writing model.onnx"; }
};

TEST(UserError, TheUserSeesItsOwnMessageAndTheLogItsDetail) {
    const DiskFull full;
    EXPECT_EQ(userText(full), QStringLiteral("磁盘已满"));
    EXPECT_EQ(logText(full), QStringLiteral("ENOSPC writing model.onnx"));
}

TEST(UserError, AnyOtherFailureShowsItsUtf8TextToBoth) {
    const std::runtime_error plain("连接被重置");
    EXPECT_EQ(userText(plain), QStringLiteral("连接被重置"));
    EXPECT_EQ(logText(plain), QStringLiteral("连接被重置"));
}

} // namespace
} // namespace zelk
