/*
 * Holds the fixed tables of help topics and tutorials and works out where their pages lie. A name
 * is the key that ties a page together: the writer finds the text file by it, GetHelpTopicName
 * returns it for a context id, and HelpTopicPage makes the page's file name from it. The page is
 * then opened from HelpFolder.
 */
#include "gui/help/HelpTopics.h"


namespace {

// Each row needs a text file of the same name in the folder given to WriteHelpPages; a row without
// one makes it throw before a page is written. Links and labels in the texts refer to these names,
// and the comparison minds case, so renaming a row means changing the texts too. Ids must differ,
// because the search by id stops at the first match. The last row's id is taken as it is, without
// kDialogContext.
constexpr HelpTopic kTopics[] = {
    {kDialogContext + 106, "IDD_INCOMING_MAIL_ACCOUNTS"},
    {kDialogContext + 125, "IDD_LOGDETAILSWINDOW"},
    {kDialogContext + 128, "IDR_MAINFRAME"},
    {kDialogContext + 146, "IDD_SERVICEPROP"},
    {kDialogContext + 148, "IDD_LISTGENERAL"},
    {kDialogContext + 152, "IDD_ADDRESSES"},
    {kDialogContext + 154, "IDD_IMPORTLIST"},
    {kDialogContext + 155, "IDD_SUBJECTWORDS"},
    {kDialogContext + 156, "IDD_BODYWORDS"},
    {kDialogContext + 160, "IDD_WAIT"},
    {kDialogContext + 161, "IDD_REPLACEMEMBER"},
    {kDialogContext + 164, "IDD_FORWARDOPTIONS"},
    {kDialogContext + 165, "IDD_CONNECTIONPROP"},
    {kDialogContext + 169, "IDD_GENERALPROP"},
    {kDialogContext + 171, "IDD_FINDMEMBER"},
    {kDialogContext + 172, "IDD_NAMEDETAILS"},
    {kDialogContext + 178, "IDD_INSTALLSERVICE"},
    {kDialogContext + 234, "IDD_SETUP_ONE"},
    {kDialogContext + 239, "IDD_CUSTOMFIELD"},
    {kDialogContext + 251, "IDD_LISTCUSTOMFIELDS"},
    {kDialogContext + 254, "IDD_FOOTER"},
    {kDialogContext + 255, "IDD_HEADER"},
    {kDialogContext + 267, "IDD_LOGVIEW"},
    {kDialogContext + 271, "IDD_SETUP_INSTALLSERVICE"},
    {kDialogContext + 275, "IDD_DATA_ARCHIVE"},
    {kDialogContext + 276, "IDD_LISTLEADREMOVAL"},
    {kDialogContext + 277, "IDD_LISTAUTOREPLY"},
    {kDialogContext + 278, "IDD_LISTFOLLOWUPS"},
    {kDialogContext + 282, "IDD_CONDITIONS"},
    {kDialogContext + 283, "IDD_FOLLOWUPOPTIONS"},
    {kDialogContext + 285, "IDD_LISTADDLEAD"},
    {kDialogContext + 286, "IDD_FOLLOWUPLISTCONDITIONS"},
    {kDialogContext + 293, "IDD_ATTACHMENTS"},
    {kDialogContext + 294, "IDD_LISTSCHEDULE"},
    {kDialogContext + 297, "IDD_LISTSTATISTICS"},
    {kDialogContext + 299, "IDD_OUT_MSG_STATS"},
    {kDialogContext + 300, "IDD_OPT_IN_OUT_STATS"},
    {kDialogContext + 301, "IDD_PARSING_FIELDS"},
    {kDialogContext + 302, "IDD_PARSE_FIELD"},
    {kDialogContext + 303, "IDD_MEMBER_STATS"},
    {kDialogContext + 310, "IDD_MESSAGE_ADVANCED"},
    {kDialogContext + 321, "IDD_LINK_PROPERTIES"},
    {kDialogContext + 322, "IDD_BOUNCING"},
    {kDialogContext + 323, "IDD_MESSAGE_EDITOR"},
    {kDialogContext + 328, "IDD_INSERT_DATA_FIELD"},
    {kDialogContext + 330, "IDD_MESSAGE_RECIPIENT_LISTS"},
    {kDialogContext + 332, "IDD_NEW_ITEM"},
    {kDialogContext + 382, "IDD_INSERT_LINK"},
    {kDialogContext + 383, "IDD_MAINTENANCE"},
    {kDialogContext + 384, "IDD_TEST_RECIPIENT"},
    {kDialogContext + 389, "IDD_LIST_SELECTION"},
    {kDialogContext + 390, "IDD_BLOCKEDPROP"},
    {kDialogContext + 391, "IDD_EMAIL_ADDRESS"},
    {kDialogContext + 394, "IDD_EMAIL_ADDRESSES"},
    {kDialogContext + 395, "IDD_PROPERTIES"},
    {kDialogContext + 397, "IDD_INCOMING_MAIL_ACCOUNT"},
    {kDialogContext + 398, "IDD_INCOMING_MAIL_ACCOUNT_ADVANCED"},
    {kDialogContext + 399, "IDD_LISTMAIL"},
    {kDialogContext + 400, "IDD_OUTGOING_MAIL_ACCOUNTS"},
    {kDialogContext + 401, "IDD_OUTGOING_MAIL_ACCOUNT"},
    {kDialogContext + 403, "IDD_OUTGOING_MAIL_ACCOUNT_TEST"},
    {kDialogContext + 404, "IDD_OUTGOING_MAIL_ACCOUNT_POP_AUTH"},
    {kDialogContext + 405, "IDD_MESSAGE_DELIVERY_OPTIONS"},
    {kDialogContext + 406, "IDD_MEMBER_GENERAL"},
    {kDialogContext + 407, "IDD_MEMBER_FIELDS"},
    {kDialogContext + 408, "IDD_MEMBER_MANAGE_FIELDS"},
    {kDialogContext + 409, "IDD_MEMBER_OPT_IN_INFO"},
    {kDialogContext + 417, "IDD_DOWNLOAD_SAMPLE_MESSAGE"},
    {kDialogContext + 418, "IDD_REPLY_THROTTLE"},
    {kDialogContext + 419, "IDD_IMPORT_MEMBERS"},
    {kDialogContext + 423, "IDD_OUTGOING_MAIL_ACCOUNT_ADVANCED_GENERAL"},
    {kDialogContext + 424, "IDD_OUTGOING_MAIL_ACCOUNT_ADVANCED_CONNECTION"},
    {kDialogContext + 425, "IDD_OUTGOING_MAIL_ACCOUNT_ADVANCED_LIMITS"},
    {kDialogContext + 426, "IDD_OUTGOING_MAIL_ACCOUNT_THROTTLE"},
    {kDialogContext + 427, "IDD_LISTMEMBERS"},
    {147, "IDC_HOW_USE_TRACKING_LINKS"},
};

// The contents page lists the tutorials in this order, while it sorts the windows by title. The
// link texts come from the first line of each text file, not from this table. The search by
// context id does not look here, so a tutorial is opened by name or through a link.
constexpr HelpTutorial kTutorials[] = {
    {"Creating \"I'm away\" Autoresponder", "Tutorial_Creating_Autoresponder"},
    {"Creating Follow-Up Messages", "Tutorial_Creating_Follow_Up_Messages"},
    {"Subscription-based Mailing List", "Tutorial_Opt_In_List"},
    {"Importing Subscribers from File", "Tutorial_Importing_Subscribers"},
    {"Sending Newsletter", "Tutorial_Sending_Newsletter"},
    {"Integration with Existing Sign-up Form", "Tutorial_Sign_up_Form"},
    {"Creating New Sign-up Form (Script Hosted on Our Server)", "Tutorial_Script_Hosted_on_Our"},
    {"Creating New Sign-up Form (Script Hosted on Your Server)", "Tutorial_Script_Hosted_on_Your"},
};

} // namespace

std::span<const HelpTopic> HelpTopics()
{
    return kTopics;
}

std::span<const HelpTutorial> HelpTutorials()
{
    return kTutorials;
}

// An id without a topic gives an empty string, on which WinHelp opens the contents page;
// kDialogContext + 160 gives "IDD_WAIT".
std::string GetHelpTopicName(int contextId)
{
    for (const HelpTopic& topic : kTopics)
        if (topic.contextId == contextId)
            return topic.name;
    return {};
}

std::filesystem::path HelpFolder()
{
    std::error_code error;
    // The link leads to the running program's own file, so help is found whatever the working
    // directory: /opt/app/program gives /opt/app/help. If the link cannot be read, the working
    // directory takes the place of the program's folder. Whether the help folder exists is not
    // checked.
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    return (error ? std::filesystem::current_path() : program.parent_path()) / "help";
}

// WriteHelpPages and OpenHelpTopic both take the file name from here, so the page written is the
// page opened: "IDD_WAIT" becomes "IDD_WAIT.htm".
std::string HelpTopicPage(const std::string& name)
{
    return name + ".htm";
}
