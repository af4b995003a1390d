// A card's answers find it by id. Searching the whole list for each answer grew with the square of
// the cards once a thousand were dropped, so each lookup goes through an index of places instead.

interface Keyed {
  job_id: string;
}

/** An item by its id, and its place in the list (-1 when it is not listed). */
export interface IdPlaces<T> {
  item(jobId: string): T | undefined;
  place(jobId: string): number;
}

/**
 * Lookups by `job_id` over whatever `list()` answers now. The list may change in any way between
 * lookups: the index is checked at the place it names and built again when the list is another one,
 * is shorter, or no longer has the id where the index says. A list that grew, as it does while a drop
 * arrives, has only its new places added: building the index again for every card that arrived made
 * a drop's garbage grow with the square of its cards.
 */
export function idPlaces<T extends Keyed>(list: () => readonly T[]): IdPlaces<T> {
  let places = new Map<string, number>();
  let indexed: readonly T[] | null = null;
  let indexedLength = -1;

  const rebuild = (items: readonly T[]) => {
    places = new Map(items.map((item, place) => [item.job_id, place]));
    indexed = items;
    indexedLength = items.length;
  };
  const extend = (items: readonly T[]) => {
    for (let place = indexedLength; place < items.length; place += 1) places.set(items[place].job_id, place);
    indexedLength = items.length;
  };
  const at = (items: readonly T[], jobId: string) => {
    const place = places.get(jobId);
    return place !== undefined && items[place]?.job_id === jobId ? place : -1;
  };

  const place = (jobId: string) => {
    const items = list();
    if (items !== indexed || items.length < indexedLength) rebuild(items);
    else if (items.length > indexedLength) extend(items);
    const found = at(items, jobId);
    if (found !== -1) return found;
    // An item swapped in at the same length is found only after the index is built again.
    rebuild(items);
    return at(items, jobId);
  };

  return {
    item: (jobId) => {
      const found = place(jobId);
      return found === -1 ? undefined : list()[found];
    },
    place,
  };
}

/** The item that has this id in whatever `list()` answers now. */
export function idLookup<T extends Keyed>(list: () => readonly T[]): (jobId: string) => T | undefined {
  return idPlaces(list).item;
}
