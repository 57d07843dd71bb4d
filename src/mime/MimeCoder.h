// The interface of the streaming transfer-encoding coders (quoted-printable and Base64).
//
// A coder consumes input in as many Process() calls as the caller likes and keeps its state
// between them, so chunk boundaries never change the output; Finish() flushes or drops what is
// pending and resets the coder for another conversion. Coders are plain values, made on the
// stack for one conversion, and never allocate.
#pragma once

template <typename InputIterator, typename OutputIterator> class MimeCoder {
public:
    virtual OutputIterator Process(InputIterator first, InputIterator last, OutputIterator out) = 0;
    virtual OutputIterator Finish(OutputIterator out) = 0;

protected:
    MimeCoder() = default;
    MimeCoder(const MimeCoder&) = default;
    MimeCoder& operator=(const MimeCoder&) = default;
    ~MimeCoder() = default;
};
