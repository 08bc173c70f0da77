#include "FilterSeed.h"

#include "KissRandom.h"

#include <atomic>

quint32 nextFilterSeed()
{
    // Binding happens on the GUI thread, but a counter keeps any caller safe:
    // each call mixes its own number through the generator.
    static std::atomic<quint32> count{0};
    KissRandom random;
    random.seed(count.fetch_add(1, std::memory_order_relaxed) * 2654435761u + 12345u);
    return random.nextInt();
}
