#pragma once

// Answers the link marked suspect: they may have lost or gained a byte and
// still parse, so none reaches the handlers of whole answers. The reads a
// window waits for are told apart, so that it can ask for them again; the
// key is the segment, map or PID the answer names, and may be damaged too.
class IDamagedAnswerResponse {
public:
    enum Kind { ConfigurationRead, MapDetails, MapValues, PidRead, Other };

    virtual void damagedAnswer(Kind kind, unsigned int key) = 0;

protected:
    // Never destroyed through this interface.
    ~IDamagedAnswerResponse() = default;
};
