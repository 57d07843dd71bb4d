// Letting the calling thread's pending events run while it is busy in a long loop, so that its
// windows keep painting and answering.
#pragma once

// Processes the events waiting for the calling thread (Qt hands them over in one batch, not one
// by one) without waiting for new ones. True when any event was processed; false when there was
// none or the thread has no event dispatcher.
bool PumpOneMessage();
