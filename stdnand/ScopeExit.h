#pragma once

/// Runs an action when its scope ends, also when a fatal error unwinds through it. The action must not raise one.
template <typename Action>
class ScopeExit {
public:
    explicit ScopeExit(Action action) : m_action(action) {}
    ScopeExit(const ScopeExit&) = delete;
    ScopeExit& operator=(const ScopeExit&) = delete;
    ~ScopeExit() { m_action(); }

private:
    Action m_action;
};
