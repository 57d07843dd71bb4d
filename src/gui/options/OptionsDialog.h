// The program-wide options sheet: "Mail Settings", "Dial-up" (only while a dial-up helper can
// run), "Blocked Addresses", "Banned Content" and "Other". OK asks every page, shown or not, then
// every page writes its settings; the engine reads them on their next use, so nothing is
// restarted. Cancel writes nothing.
#pragma once

#include "controls/PropertySheetExt.h"
#include "gui/options/OptionsHooks.h"

class BannedContentStore;
class CBannedContentProp;
class CBlockedProp;
class CConnectionProp;
class CGeneralProp;
class CServiceProp;
namespace DataLayer {
class BlockedAddressMapper;
}

class COptionsDialog : public CPropertySheetExt {
public:
    COptionsDialog(QWidget* parent, int startPage, OptionsHooks hooks,
                   DataLayer::BlockedAddressMapper& blocked, BannedContentStore& banned);

    // The "Other" page's "Reconfigure…": the first-run wizard over the sheet, then every page
    // shows what it changed.
    void Reconfigure();

    CServiceProp& ServicePage() { return *service_; }
    // Null without a dial-up helper.
    CConnectionProp* ConnectionPage() { return connection_; }
    CBlockedProp& BlockedPage() { return *blocked_; }
    CBannedContentProp& BannedPage() { return *banned_; }
    CGeneralProp& GeneralPage() { return *general_; }

protected:
    void OnCommand(int id) override;

private:
    OptionsHooks hooks_;
    CServiceProp* service_;
    CConnectionProp* connection_;
    CBlockedProp* blocked_;
    CBannedContentProp* banned_;
    CGeneralProp* general_;
};
