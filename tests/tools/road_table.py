"""The roads x readers tally shared by the save-road tools (pdf_save_roads.py,
svg_save_roads.py): each save's verdict per reader counted into a table, the
readers' complaints kept as failures, and the table printed in Markdown."""


def count_verdicts(table, failures, name, road, verdicts):
    """Adds one save's verdicts ({reader: (ok, complaints)}) to table
    ({(road, reader): [ok, total]}) and each complaint to failures."""
    for reader, (ok, complaints) in verdicts.items():
        cell = table.setdefault((road, reader), [0, 0])
        cell[1] += 1
        cell[0] += ok
        if not ok:
            failures.append(f"{name} {road} {reader}: " + "; ".join(sorted(complaints))[:600])


def print_table(table, readers):
    """Prints the table, one row per road, one column per reader named."""
    print("| road | " + " | ".join(readers) + " |")
    print("|---|" + "---|" * len(readers))
    for road in sorted({road for road, _ in table}):
        cells = ["{}/{}".format(*table.get((road, reader), [0, 0])) for reader in readers]
        print(f"| {road} | " + " | ".join(cells) + " |")


def save_faults(ok, msgs, src_ok, src_msgs, keep=lambda m: True):
    """What a reader says of a save and did not say of its source (those
    messages `keep` takes), and its failing on a save of a source it read."""
    faults = {m for m in msgs - src_msgs if keep(m)}
    if src_ok and not ok:
        faults.add("the reader failed on the save")
    return faults
