/*
 * Holds two texts that subclasses set through the non-virtual setters. Callers read or clear them
 * through virtual accessors, which a subclass may override.
 */
#pragma once
// CUniteBase keeps a last-error and a last-information text for service classes that report
// failures as text.
#include <string>

class CUniteBase {
public:
    virtual ~CUniteBase() = default;
    virtual void Init() {}
    virtual const std::wstring& GetErrorText() const { return errorText_; }
    virtual void ClearErrorText() { errorText_.clear(); }
    virtual const std::wstring& GetInfoText() const { return infoText_; }
    virtual void ClearInfoText() { infoText_.clear(); }
    // The short forms call the Text forms virtually, so overriding GetErrorText also changes what
    // GetError answers.
    virtual const std::wstring& GetError() const { return GetErrorText(); }
    virtual void ClearError() { ClearErrorText(); }
    virtual const std::wstring& GetInfo() const { return GetInfoText(); }
    virtual void ClearInfo() { ClearInfoText(); }

    void SetErrorText(const std::wstring& text) { errorText_ = text; }
    void SetInfoText(const std::wstring& text) { infoText_ = text; }

private:
    std::wstring errorText_;
    std::wstring infoText_;
};
