// What the engine's assembly puts into a registry for the mail cycle's stages: the incoming mail
// manager with the real account types, unless the caller registered one of its own.
#include "enginethreads/EngineAssembly.h"

#include "engine/EngineRegistry.h"
#include "receivedaemon/AccountTypeList.h"
#include "receivedaemon/IncomingMailManager.h"
#include "receivedaemon/PopAccountBase.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

namespace {

class Registry : public EngineRegistry {
public:
    std::filesystem::path GetDataFolder() override { return folder; }
    std::filesystem::path folder = testsupport::MakeScratchFolder("registry");
};

// Saves a new POP3 account of the registry's incoming mail manager and reads it back.
std::unique_ptr<ReceiveDaemon::Account> SaveAndReload(EngineRegistry& registry)
{
    auto& accounts = GetIncomingMailManager(registry).GetAccountMapper();
    std::unique_ptr<ReceiveDaemon::Account> account = accounts.CreateAccount("POP3");
    auto* pop = dynamic_cast<ReceiveDaemon::PopAccountBase*>(account.get());
    EXPECT_NE(pop, nullptr);
    if (!pop)
        return nullptr;
    pop->SetDisplayName("Sales");
    pop->SetEmailAddress("sales@example.org");
    pop->SetHostName("127.0.0.1");
    pop->SetLogin("sales");
    pop->Save();
    return accounts.FindAccount(pop->GetId());
}

TEST(EngineAssembly, TheCycleFindsTheIncomingMailManagerAndACallersOwnIsKept)
{
    Registry plain;
    InstallEngine(plain);
    std::unique_ptr<ReceiveDaemon::Account> reloaded = SaveAndReload(plain);
    ASSERT_NE(reloaded, nullptr);
    EXPECT_NE(dynamic_cast<ReceiveDaemon::PopAccountBase*>(reloaded.get()), nullptr);
    EXPECT_EQ(reloaded->GetDisplayName(), "Sales");

    Registry own;
    int made = 0;
    RegisterIncomingMailManager(own, [&made](const std::string& typeName,
                                             ReceiveDaemon::Implementation::AccountMapper& store) {
        ++made;
        return ReceiveDaemon::CreateAccountByTypeName(typeName, store);
    });
    InstallEngine(own);
    EXPECT_NE(SaveAndReload(own), nullptr);
    EXPECT_EQ(made, 1) << "the caller's factory reads the stored account";
}

} // namespace
