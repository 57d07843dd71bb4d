// The columns of a rule record ("N.RUL"), listed once: X (field, column, kind, size, version,
// default, part). The rule record's accessors and descriptor array and the in-memory rule's
// fields, load and save are all expanded from this list, so a column cannot be read one way and
// written another.
//
// Kinds: Counter (the rule id), LowFlag (columns 2 to 30: set only when the stored number is
// exactly 1), Flag (set for any non-zero number), Number, Span (64-bit seconds in memory, the low
// 32 bits stored), Text, Memo, Unused (carried in the file, no field).
// Parts, for saving an in-memory rule: Always, Action, Condition; Record and None have no field.
#pragma once

// clang-format off
#define DATALAYER_RULE_COLUMNS(X)                                                              \
    X(Id,                            1, Counter,   4, 512,   "",  Record)                        \
    X(Enabled,                       2, LowFlag,   1, 512,   "",  Always)                        \
    X(Name,                          3, Text,    256, 512,   "",  Always)                        \
    X(Unsubscribe,                   4, LowFlag,   1, 512,   "",  Action)                        \
    X(Subscribe,                     5, LowFlag,   1, 512,   "",  Action)                        \
    X(StopProcessing,                6, LowFlag,   1, 512,   "",  Action)                        \
    X(RemoveFromServer,              7, LowFlag,   1, 512,   "",  Action)                        \
    X(UseBodyWords,                  8, LowFlag,   1, 512,   "",  Condition)                     \
    X(UseSubjectWords,               9, LowFlag,   1, 512,   "",  Condition)                     \
    X(UseToAddresses,               10, LowFlag,   1, 512,   "",  Condition)                     \
    X(UseFromAddresses,             11, LowFlag,   1, 512,   "",  Condition)                     \
    X(Forward,                      12, LowFlag,   1, 512,   "",  Action)                        \
    X(Reply,                        13, LowFlag,   1, 512,   "",  Action)                        \
    X(SubjectAllWords,              14, LowFlag,   1, 512,   "",  Condition)                     \
    X(SubjectWordsOnly,             15, LowFlag,   1, 512,   "",  Condition)                     \
    X(BodyAllWords,                 16, LowFlag,   1, 512,   "",  Condition)                     \
    X(BodyWordsOnly,                17, LowFlag,   1, 512,   "",  Condition)                     \
    X(FromActiveMembers,            18, LowFlag,   1, 512,   "",  Condition)                     \
    X(FromInactiveMembers,          19, LowFlag,   1, 512,   "",  Condition)                     \
    X(ToActiveMembers,              20, LowFlag,   1, 512,   "",  Condition)                     \
    X(ToInactiveMembers,            21, LowFlag,   1, 512,   "",  Condition)                     \
    X(ForwardToActiveMembers,       22, LowFlag,   1, 512,   "",  Action)                        \
    X(ForwardToInactiveMembers,     23, LowFlag,   1, 512,   "",  Action)                        \
    X(FromOverrideText,             24, Text,    128, 512,   "",  Action)                        \
    X(OverrideFrom,                 25, LowFlag,   1, 512,   "",  Action)                        \
    X(ReplyToOverrideText,          26, Text,    128, 512,   "",  Action)                        \
    X(OverrideReplyTo,              27, LowFlag,   1, 512,   "",  Action)                        \
    X(ToOverrideText,               28, Text,    128, 512,   "",  Action)                        \
    X(OverrideTo,                   29, LowFlag,   1, 512,   "",  Action)                        \
    X(Reserved30,                   30, LowFlag,   1, 512,   "",  Action)                        \
    X(ChangeMemberMode,             31, Flag,      1, 512,   "",  Action)                        \
    X(Unused32,                     32, Unused,    1, 512,   "",  None)                          \
    X(ShouldBeReplyToTrackedMessage,33, Flag,      1, 512,   "",  Condition)                     \
    X(ConvertToPlainText,           34, Flag,      4, 512,   "",  Action)                        \
    X(StripAttachments,             35, Flag,      1, 512,   "",  Action)                        \
    X(MakeWirelessCompatible,       36, Flag,      1, 512,   "",  Action)                        \
    X(AddFooter,                    37, Flag,      1, 512,   "",  Action)                        \
    X(AddHeader,                    38, Flag,      1, 512,   "",  Action)                        \
    X(SendPredefinedMessage,        39, Flag,      1, 512,   "",  Action)                        \
    X(SendToActiveMembers,          40, Flag,      1, 512,   "",  Action)                        \
    X(SendToInactiveMembers,        41, Flag,      1, 512,   "",  Action)                        \
    X(SignMessage,                  42, Number,    1, 512,   "",  Action)                        \
    X(ShouldBeTracked,              43, Flag,      1, 512,   "",  Condition)                     \
    X(SubjectWordsAreRegex,         44, Flag,      1, 512,   "",  Condition)                     \
    X(BodyWordsAreRegex,            45, Flag,      1, 512,   "",  Condition)                     \
    X(ToAddressesAreRegex,          46, Flag,      1, 1792,  "",  Condition)                     \
    X(FromAddressesAreRegex,        47, Flag,      1, 1792,  "",  Condition)                     \
    X(OverrideSubject,              48, Flag,      1, 1792,  "",  Action)                        \
    X(Unused49,                     49, Unused,    1, 1792,  "",  None)                          \
    X(Unused50,                     50, Unused,    1, 4608,  "",  None)                          \
    X(SubjectOverrideText,          51, Text,    512, 4608,  "",  Action)                        \
    X(MemberMode,                   52, Number,    4, 5120,  "",  Action)                        \
    X(OverrideReturnPath,           53, Flag,      1, 5376,  "",  Action)                        \
    X(ReturnPathText,               54, Text,    128, 5376,  "",  Action)                        \
    X(NextRuleName,                 55, Text,    256, 5888,  "",  Action)                        \
    X(UnsubscribeFromOtherLists,    56, Flag,      1, 6144,  "",  Action)                        \
    X(Unused57,                     57, Unused,   39, 6144,  "",  None)                          \
    X(BlockSender,                  58, Flag,      1, 6400,  "",  Action)                        \
    X(ShouldSenderBeBlocked,        59, Flag,      1, 8192,  "0", Condition)                     \
    X(Reserved60,                   60, Flag,      1, 8450,  "0", Action)                        \
    X(Reserved61,                   61, Flag,      1, 8450,  "0", Action)                        \
    X(ToCheckMembers,               62, Flag,      1, 8450,  "0", Condition)                     \
    X(FromCheckMembers,             63, Flag,      1, 8450,  "0", Condition)                     \
    X(AddSubjectPrefix,             64, Flag,      1, 8450,  "0", Action)                        \
    X(SubjectPrefix,                65, Text,    128, 8450,  "",  Action)                        \
    X(ShouldBeBounce,               66, Flag,      1, 8450,  "0", Condition)                     \
    X(BounceClasses,                67, Number,    6, 8450,  "1", Condition)                     \
    X(OverrideSender,               68, Flag,      1, 8707,  "",  Action)                        \
    X(SenderText,                   69, Text,    128, 8707,  "",  Action)                        \
    X(MatchAny,                     70, Number,    2, 9216,  "0", Condition)                     \
    X(OtherListsToLeave,            71, Memo,      4, 9472,  "",  Action)                        \
    X(MinTimeSinceLastReply,        72, Span,    128, 9473,  "0", Condition)                     \
    X(SubscribeToOtherLists,        73, Flag,      1, 16496, "",  Action)                        \
    X(OtherListsToJoin,             74, Memo,      4, 16496, "",  Action)
// clang-format on

// Each column's number, and its size: characters for a text, the limit of the box that edits it.
namespace DataLayer::RuleColumn {
// Pairs the two numbers of a list row that code outside the record needs. It must stay a plain
// aggregate with these two members in this order, because the macro below fills it by position:
// the column number goes into the first member and the size into the second. Both are int, so
// swapping the members would still compile, and SubjectPrefix would then claim to be column 128
// with a size of 65. The kind, version, default and part of a row are not kept here; code that
// needs them has to expand the list itself.
struct Place {
    // Counted from 1 as in the list, not from 0: Id is 1, Name is 3 and OtherListsToJoin, the last
    // row, is 74. The list runs through these numbers without a gap, so an array indexed from 0
    // would hold a column at number - 1.
    int number;
    // Copied from the list for every kind, but it is a count of characters only where the row's
    // kind is Text: 256 for Name, 128 for SubjectPrefix. For other kinds it is the size the list
    // declares and says nothing about the value in memory. MinTimeSinceLastReply, a Span, has 128
    // here although the value is a number of seconds, and two Flag columns can differ, with 4 for
    // ConvertToPlainText and 1 for AddFooter. The kind therefore cannot be told from the size, and
    // a caller has to know that a column is a text before using this as an input limit.
    int size;
};
// Turns one row into one constant: the row for Name becomes "inline constexpr Place Name{3,
// 256};". All seven parameters must be there because the list passes seven arguments, even though
// only the name, column and size are used. The others vanish in the expansion, so words such as
// Text or Always need no declaration here. With inline, every source file that includes this
// header shares one object per column, and constexpr lets the values serve as array bounds or in a
// static_assert. The semicolon belongs to the macro, since the list puts nothing between its rows.
#define DATALAYER_RULE_COLUMN_PLACE(Name, column, kind, size, version, defaultValue, part)        \
    inline constexpr Place Name{column, size};
// Declares 74 constants, from Id{1, 4} to OtherListsToJoin{74, 4}, with the Unused columns among
// them. A caller writes RuleColumn::SubjectPrefix.size and gets 128. The namespace keeps common
// words such as Name, Reply and Forward from clashing with other declarations. A new row in the
// list gets its constant without a change here; a field name used twice fails to compile as a
// redefinition, but a column number used twice does not, so numbers have to be checked by eye. The
// expansion has to come before the #undef that follows, which removes only the helper macro and
// leaves the list itself for other expansions.
DATALAYER_RULE_COLUMNS(DATALAYER_RULE_COLUMN_PLACE)
#undef DATALAYER_RULE_COLUMN_PLACE
} // namespace DataLayer::RuleColumn
