"""A replay's start-up is not paced: the simulated front applies no query flow control to it
and the engine leaves out its pause before the position query."""
import json

from handmade_journal import write_journal

STARTUP = """
    import json
    import _ctpsim as sim, _orvalis as ov
    from scenario import config, setup_world
    setup_world()
    sim.StartReplay(["j.journal"])
    ov.InitEngine(config())
    queries = [(r.Kind.name, r.Result, r.EnteredNanos) for r in sim.Requests()
               if r.Kind.name.startswith("Qry")]
    print(json.dumps(queries))
"""


def test_a_replay_starts_without_query_pacing(run, tmp_path):
    write_journal(str(tmp_path / "j.journal"), "20260303", "rb2909", "SHFE", [3500.0, 3501.0])
    queries = json.loads(run(STARTUP).out.strip().splitlines()[-1])
    kinds = [k for k, _, _ in queries]
    assert kinds[0] == "QryInstrument" and "QryInvestorPosition" in kinds, queries
    # None refused by flow control (one query a second, live), none sent again.
    assert [result for _, result, _ in queries] == [0] * len(queries)
    assert len(set(kinds)) == len(kinds), queries
    # Live, the engine waits 500 ms after the instruments before its next query.
    assert queries[1][2] - queries[0][2] < 300e6, queries
