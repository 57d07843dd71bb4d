// The warning that names the local files an HTML body refers to but the message does not carry,
// each with its reason: the person learns that the page will show holes, and why.
#pragma once

#include "deliverydaemon/Composer.h"

class QWidget;

// Nothing when every reference was taken.
void ShowRefusedReferences(QWidget* parent, const CMimeMessageComposer::RefusedReferences& refused);
