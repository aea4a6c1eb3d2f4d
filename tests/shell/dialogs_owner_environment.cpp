// The shell's tests that drive a dialog without a whole program (a bare main window, a dialog on its
// own) leave it to this owner: it stands for the program from the first test to the last and frees
// what is left before the application object goes. A started program owns its own dialogs.
#include "shell/windows/program_dialogs.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

class DialogsOwnerEnvironment : public ::testing::Environment {
public:
    void SetUp() override { owner_ = std::make_unique<kv::ProgramDialogs>(); }
    void TearDown() override { owner_.reset(); }

private:
    std::unique_ptr<kv::ProgramDialogs> owner_;
};

[[maybe_unused]] ::testing::Environment* const g_environment = ::testing::AddGlobalTestEnvironment(
    new DialogsOwnerEnvironment);

} // namespace
