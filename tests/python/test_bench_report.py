"""The benchmark runner's summary: figures read from Google Benchmark's JSON and the Python
benchmarks' own, paired with their same-run references, judged against their goals."""
import importlib.util
import json
import pathlib
import xml.etree.ElementTree as ET

import pytest

SCRIPT = pathlib.Path(__file__).resolve().parents[2] / "scripts" / "bench_report.py"
spec = importlib.util.spec_from_file_location("bench_report", SCRIPT)
report = importlib.util.module_from_spec(spec)
spec.loader.exec_module(report)


def bench(name, time, unit="ns", cpu=None, **extra):
    return {"name": name, "run_type": "iteration", "real_time": time,
            "cpu_time": time if cpu is None else cpu, "time_unit": unit, **extra}


def by_name(rows):
    return {r["name"]: r for r in rows}


def test_google_benchmark_figures_find_their_references():
    rows = by_name(report.gbench_figures("ring_bench", {"benchmarks": [
        bench("BM_Reference_PlainArray", 2.0),
        bench("BM_PushDrain_QuoteRing", 3.0),
        # A wall-clock benchmark is read by its real time, in its own unit.
        bench("BM_Latency_Reference_PingPong/iterations:9/real_time", 0.1, "us", cpu=5.0,
              oneway_median_ns=50.0),
        bench("BM_Latency_Ring/iterations:9/real_time", 0.3, "us", cpu=9.0,
              oneway_median_ns=80.0, memo=3),
        dict(bench("BM_PushDrain_QuoteRing_median", 1.0), run_type="aggregate"),
        dict(bench("BM_Broken", 1.0), error_occurred=True),
    ]}))
    assert set(rows) == {"BM_Reference_PlainArray", "BM_PushDrain_QuoteRing",
                         "BM_Latency_Reference_PingPong", "BM_Latency_Ring",
                         "BM_Latency_Reference_PingPong:oneway_median_ns",
                         "BM_Latency_Ring:oneway_median_ns"}
    assert rows["BM_PushDrain_QuoteRing"]["reference"] == "BM_Reference_PlainArray"
    assert rows["BM_Latency_Ring"]["value"] == pytest.approx(300.0)
    assert rows["BM_Latency_Ring"]["reference"] == "BM_Latency_Reference_PingPong"
    assert rows["BM_Latency_Ring"]["reference_value"] == pytest.approx(100.0)
    # A counter is compared with the same counter of the benchmark's reference.
    counter = rows["BM_Latency_Ring:oneway_median_ns"]
    assert (counter["reference"], counter["reference_value"]) == (
        "BM_Latency_Reference_PingPong:oneway_median_ns", 50.0)
    assert rows["BM_Reference_PlainArray"]["reference"] is None


def test_named_references_and_rates():
    log = by_name(report.gbench_figures("log_bench", {"benchmarks": [
        bench("BM_ClockGettimeRealtime", 20.0), bench("BM_LogInfoIntAndShortString", 14.0)]}))
    assert log["BM_LogInfoIntAndShortString"]["reference"] == "BM_ClockGettimeRealtime"
    assert log["BM_ClockGettimeRealtime"]["reference"] is None
    risk = by_name(report.gbench_figures("risk_bench", {"benchmarks": [
        bench("BM_AllowInsert_ChecksOn", 30.0), bench("BM_AllowInsert_ChecksOff", 10.0)]}))
    assert risk["BM_AllowInsert_ChecksOn"]["reference_value"] == 10.0
    sim = by_name(report.gbench_figures("ctpsim_bench", {"benchmarks": [
        bench("BurstToNoOpSpi/min_time:1.000/real_time", 400, "ms", items_per_second=2.5e6),
        bench("DirectVirtualCall/min_time:1.000", 1, "ms", items_per_second=1e9)]}))
    assert sim["BurstToNoOpSpi"]["unit"] == "/s"
    assert sim["BurstToNoOpSpi"]["reference_value"] == 1e9


@pytest.mark.parametrize("name, value, ref, passed", [
    # the engine's excess over the plain CTP program, in ping-pongs
    ("tick_to_trade_bench/BM_TickToTrade:t2t_median_above_direct_ns", 375, 250, True),  # at 1.5
    ("tick_to_trade_bench/BM_TickToTrade:t2t_median_above_direct_ns", 376, 250, False),
    ("tick_to_trade_bench/BM_TickToTrade:t2t_median_above_direct_ns", 375, None, None),  # no floor
    ("tick_to_trade_bench/BM_TickToTrade:t2t_p99_above_direct_ns", 1001, 250, False),
    ("tick_to_trade_bench/BM_TickToTrade:t2t_median_ns", 5000, 100, None),  # judged by its excess
    # Python over the C++ strategy, in bare Python calls
    ("python_tick_to_trade/t2t_median_above_cpp_ns", 400, 50, True),
    ("python_tick_to_trade/t2t_median_above_cpp_ns", 401, 50, False),
    ("python_tick_to_trade/python_noop_quotes_per_cpu_s", 3.1e6, 1e7, True),  # absolute goal
    ("python_tick_to_trade/python_noop_quotes_per_cpu_s", 2.9e6, None, False),
    ("soak/growth_once_warm_bytes", 1 << 20, None, False),  # strictly under
    ("ring_bench/BM_PushDrain_QuoteRing", 3.0, 2.0, None),                 # no goal
])
def test_goals(name, value, ref, passed):
    source, figure = name.split("/", 1)
    row = report.judge({"source": source, "name": figure, "value": value, "unit": "ns",
                        "reference": "r" if ref else None, "reference_value": ref})
    assert row["passed"] is passed
    assert row["ratio"] == (value / ref if ref else None)
    assert (row["goal"] is None) == (name not in report.GOALS)


def test_runner_output_table_json_and_picture(tmp_path, capsys):
    results = tmp_path / "results"
    results.mkdir()
    (results / "tick_to_trade_bench.json").write_text(json.dumps({"benchmarks": [
        bench("BM_TickToTrade/iterations:1/manual_time", 3, "s", t2t_median_ns=900.0,
              t2t_p99_ns=2000.0, pingpong_median_ns=300.0, direct_median_ns=150.0,
              direct_p99_ns=500.0, t2t_median_above_direct_ns=750.0,
              t2t_p99_above_direct_ns=1500.0)]}))
    (results / "tick_to_trade_samples.json").write_text(json.dumps({
        "t2t_quantiles_ns": [500, 800, 900, 5000], "pingpong_quantiles_ns": [250, 300, 400]}))
    (results / "python_tick_to_trade.json").write_text(json.dumps({
        "figures": [{"source": "python_tick_to_trade", "name": "t2t_median_ns", "value": 1500.0,
                     "unit": "ns", "reference": "cpp_t2t_median_ns", "reference_value": 900.0},
                    {"source": "python_tick_to_trade", "name": "t2t_median_above_cpp_ns",
                     "value": 600.0, "unit": "ns", "reference": "bare_python_call_ns",
                     "reference_value": 50.0}],
        "distributions": {"python_t2t_quantiles_ns": [1000, 1500, 9000]}}))
    (results / "soak.json").write_text(json.dumps({"figures": [  # a figure with no reference
        {"source": "soak", "name": "growth_once_warm_bytes", "value": 4096, "unit": "B"}]}))
    out_json, out_svg = tmp_path / "results.json", tmp_path / "t2t.svg"
    assert report.main([str(results), "--json", str(out_json), "--svg", str(out_svg)]) == 0

    rows = {f"{r['source']}/{r['name']}": r for r in json.loads(out_json.read_text())["figures"]}
    excess = rows["tick_to_trade_bench/BM_TickToTrade:t2t_median_above_direct_ns"]
    assert excess["reference_value"] == 300.0 and excess["passed"] is False  # 2.5 ping-pongs
    assert rows["tick_to_trade_bench/BM_TickToTrade:t2t_p99_above_direct_ns"]["passed"] is False
    assert rows["tick_to_trade_bench/BM_TickToTrade:t2t_p99_ns"]["ratio"] == pytest.approx(4.0)
    assert rows["python_tick_to_trade/t2t_median_above_cpp_ns"]["passed"] is False  # 12 calls
    assert rows["soak/growth_once_warm_bytes"]["ratio"] is None
    printed = capsys.readouterr().out
    assert "python_tick_to_trade/t2t_median_above_cpp_ns" in printed and "FAIL" in printed

    picture = ET.fromstring(out_svg.read_text())
    ns = "{http://www.w3.org/2000/svg}"
    assert len(picture.findall(f"{ns}polyline")) == 3  # C++, Python, ping-pong
    texts = [t.text for t in picture.iter(f"{ns}text")]
    assert any(t.startswith("floor 300") for t in texts)
