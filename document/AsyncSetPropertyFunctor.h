#ifndef DAUBRICK_ASYNCSETPROPERTYFUNCTOR_H
#define DAUBRICK_ASYNCSETPROPERTYFUNCTOR_H

// A change queued on a project and applied at the start of the next
// compositing pass, under the project mutex. The project deletes it after.
class AsyncSetPropertyFunctor
{
public:
    virtual ~AsyncSetPropertyFunctor() = default;
    virtual void apply() = 0;
};

#endif
