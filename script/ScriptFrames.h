#pragma once

#include <QByteArray>

// The frames of one script entry: what is sent, what the answer must look like, what came back, and
// the verdict. All are complete wire frames, checksum included.
class CScriptFrames
{
public:
    static constexpr int MaxFrameLength = 512;

    enum class Result
    {
        Passed,
        ParseError,         // the entry could not be read, parsed or encoded
        UnexpectedResponse, // the answer did not match
        NotSent,            // the request was refused before it reached the connection
    };

    QByteArray request;
    QByteArray expected; // empty when no answer is expected
    QByteArray actual;
    Result result = Result::Passed;
};
