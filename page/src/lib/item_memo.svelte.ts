// The page's list-wide values (the names to ask for, how many cards can run, which share an output)
// used to read every field they need of every card each time any card changed, which with a
// thousand cards took longer than a frame. Read through a value kept per card, a change costs the
// one card's recomputation, and a list-wide pass reads one kept value per card.

/**
 * `compute(item)`, kept per item and worked out again only once a field it read has changed.
 *
 * A kept value made while an effect runs would not be tracked by that effect, and would belong to
 * it; so an item first read there is worked out directly (the effect tracks its fields itself this
 * time), and its kept value is made once the effect is over, owned by no effect.
 */
export function perItem<T extends object, V>(compute: (item: T) => V): (item: T) => V {
  const kept = new WeakMap<T, () => V>();
  const keep = (item: T): (() => V) => {
    let read = kept.get(item);
    if (read === undefined) {
      const value = $derived(compute(item));
      read = () => value;
      kept.set(item, read);
    }
    return read;
  };
  return (item) => {
    const read = kept.get(item);
    if (read !== undefined) return read();
    if (!$effect.tracking()) return keep(item)();
    queueMicrotask(() => keep(item));
    return compute(item);
  };
}
