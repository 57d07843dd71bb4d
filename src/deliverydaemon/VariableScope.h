// Scopes of the calling thread's merge variables: what is set inside one is gone when it ends,
// also when the work inside throws.
#pragma once

// Saves the current variables and restores them at the end of the scope.
class SavedVariables {
public:
    SavedVariables();
    // Restores; an error of the restore itself is logged and dropped, so an exception of the
    // work goes on to the caller unchanged.
    ~SavedVariables();
    SavedVariables(const SavedVariables&) = delete;
    SavedVariables& operator=(const SavedVariables&) = delete;
};

// SavedVariables that starts with no variables at all.
class FreshVariables : public SavedVariables {
public:
    FreshVariables();
};
